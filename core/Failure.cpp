#include "core/Failure.h"

#include "core/DateValue.h"
#include "core/Platform.h"
#include "core/RecordFile.h"

#include <new>

std::string FailureCause(std::exception_ptr failure, unsigned lastSystemError)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FileError& error) {
        return GetSystemErrorText(error.Code());
    } catch (const RecordDateError& error) {
        return "Строка " + std::to_string(error.LineNumber()) + " должна содержать дату вида " +
               "ДД.ММ.ГГГГ, а содержит \"" + error.Text() + "\".\n";
    } catch (const DateTextError& error) {
        return "Текст \"" + error.Text() + "\" не является датой вида ДД.ММ.ГГГГ.\n";
    } catch (const std::bad_alloc&) {
        return "Недостаточно памяти.\n";
    } catch (...) {
        return GetSystemErrorText(lastSystemError);
    }
}
