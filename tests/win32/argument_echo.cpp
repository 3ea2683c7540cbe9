// Stands in for PowerShell when the process start is tested: writes every argument after the
// first, as the C runtime split them, into the file the first names, each ended by a NUL
// character. The file appears whole or not at all.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t *argv[]) {
    if (argc < 2)
        return 2;
    std::wstring record;
    for (int i = 2; i < argc; ++i) {
        record += argv[i];
        record += L'\0';
    }
    const std::wstring target = argv[1];
    const std::wstring partial = target + L".part";
    const HANDLE file =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const DWORD size = DWORD(record.size() * sizeof(wchar_t));
    const bool ok = WriteFile(file, record.data(), size, &written, nullptr) && written == size;
    CloseHandle(file);
    return ok && MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
