/*
 * Attaches a name or value to a window for accessibility clients, and removes both again. Each
 * call sets up COM, creates the annotation service, does its one operation and releases
 * everything, so no state is kept between calls.
 */
#include "win/Accessible.h"

#include "win/Text.h"

// The annotation's identifiers, defined here once.
#include <initguid.h>
#include <oleacc.h>

namespace {

// Runs work with the annotation service, COM started for the call.
template <class Work> bool WithServices(const Work& work)
{
    // This fails if the thread already runs COM in another mode; the service can still be created
    // then, but only a successful start is balanced by CoUninitialize.
    const HRESULT com = CoInitialize(nullptr);
    IAccPropServices* services = nullptr;
    const bool made =
        SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAccPropServices, reinterpret_cast<void**>(&services)));
    bool done = false;
    if (made) {
        done = SUCCEEDED(work(*services));
        // The service has to be released before COM is shut down below.
        services->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return done;
}

const MSAAPROPID& PropertyId(AccessibleProperty property)
{
    return property == AccessibleProperty::Name ? PROPID_ACC_NAME : PROPID_ACC_VALUE;
}

} // namespace

bool Annotate(HWND window, AccessibleProperty property, const std::string& text)
{
    return WithServices([&](IAccPropServices& services) {
        return services.SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                       PropertyId(property), Wide(text).c_str());
    });
}

void ClearAnnotations(HWND window)
{
    WithServices([&](IAccPropServices& services) {
        MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_VALUE};
        return services.ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                       properties, 2);
    });
}
