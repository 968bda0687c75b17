#include "core/Platform.h"

#include <windows.h>

#include <aclapi.h>
#include <cstring>
#include <vector>

// A record's own access list, given to its new content: kept apart from the
// rest of the Windows platform, since only this copying deals in security
// descriptors and access entries.
namespace {
HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}
} // namespace

namespace {
// Whether this process may delete (and so rename) a file with the given
// security: what replacing the record with the file needs.
bool MayDelete(HANDLE file)
{
    PSECURITY_DESCRIPTOR security = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                            DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &security) != ERROR_SUCCESS)
        return false;
    bool allowed = false;
    HANDLE process = nullptr, token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process) &&
        DuplicateToken(process, SecurityImpersonation, &token)) {
        GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                   FILE_ALL_ACCESS};
        PRIVILEGE_SET privileges = {};
        DWORD size = sizeof privileges, granted = 0;
        BOOL status = FALSE;
        allowed =
            AccessCheck(security, token, DELETE, &mapping, &privileges, &size, &granted, &status) &&
            status;
    }
    if (token)
        CloseHandle(token);
    if (process)
        CloseHandle(process);
    LocalFree(security);
    return allowed;
}
} // namespace

namespace {
// A file's access list as it bears on a copy: its own entries (not those
// its folder hands down), whether it is cut off from the folder's, and the
// list they stand in. Empty where the file system keeps none (FAT).
struct OwnAccessList
{
    std::vector<ACE_HEADER*> entries;
    bool isProtected = false;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;

    explicit OwnAccessList(HANDLE file)
    {
        if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &list, nullptr, &security) != ERROR_SUCCESS)
            return;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(security, &control, &revision);
        isProtected = (control & SE_DACL_PROTECTED) != 0;
        for (DWORD i = 0; list && i < list->AceCount; ++i) {
            void* entry = nullptr;
            if (GetAce(list, i, &entry) &&
                !(static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE))
                entries.push_back(static_cast<ACE_HEADER*>(entry));
        }
    }
    ~OwnAccessList() { LocalFree(security); }
    OwnAccessList(const OwnAccessList&) = delete;
    OwnAccessList& operator=(const OwnAccessList&) = delete;

    bool operator==(const OwnAccessList& other) const
    {
        if (isProtected != other.isProtected || entries.size() != other.entries.size())
            return false;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i]->AceSize != other.entries[i]->AceSize ||
                std::memcmp(entries[i], other.entries[i], entries[i]->AceSize) != 0)
                return false;
        return true;
    }
};
} // namespace

bool File::TakeAccessListOf(const File& original)
{
    // Most records have only what their folder hands down, which the new
    // file gets by itself; a list the user set (entries of the record's
    // own, or inheritance turned off) is given to the new file: its own
    // entries, never the inherited ones as its own. Nothing is written
    // where the new file has that list already.
    const OwnAccessList record(AsHandle(original.m_handle));
    if (!record.list)
        return true;
    const OwnAccessList made(AsHandle(m_handle));
    if (made == record)
        return true;
    DWORD size = sizeof(ACL);
    for (const ACE_HEADER* entry : record.entries)
        size += entry->AceSize;
    std::vector<DWORD> bytes((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* copy = reinterpret_cast<PACL>(bytes.data());
    bool kept = InitializeAcl(copy, size, record.list->AclRevision);
    for (ACE_HEADER* entry : record.entries)
        kept = kept && AddAce(copy, record.list->AclRevision, MAXDWORD, entry, entry->AceSize);
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | (record.isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
    kept = kept && SetSecurityInfo(AsHandle(m_handle), SE_FILE_OBJECT, what, nullptr, nullptr, copy,
                                   nullptr) == ERROR_SUCCESS;
    // A list that denies us the file would leave it where it cannot be put
    // in the record's place, nor taken away: it goes back to what the
    // folder hands down, and the record stays as it was.
    if (kept && !MayDelete(AsHandle(m_handle))) {
        ACL none = {};
        InitializeAcl(&none, sizeof none, ACL_REVISION);
        SetSecurityInfo(AsHandle(m_handle), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, &none, nullptr);
        kept = false;
    }
    return kept;
}
