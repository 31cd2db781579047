/*
 * Starts copies of the running test executable and captures their stdout and stderr through one
 * inherited pipe. runSelf reads until the pipe closes, then returns the text and exit code;
 * startSelf hands back a live child to be read line by line and killed on demand or by its
 * destructor. Both close their own write end right after the launch, since the reader sees the end
 * of the output only when no write handle is left.
 */
#pragma once

// Runs this test executable again with extra arguments and collects what the child prints.

#include <windows.h>

#include <string>

namespace check {

// When started is false, exitCode is still 0 and means nothing, so test started first.
struct ChildResult {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;
};

inline std::wstring selfPath()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n);
}

// argumentTail is appended after the quoted program path as it stands.
inline ChildResult runSelf(const std::wstring &argumentTail, DWORD creationFlags = 0, DWORD timeoutMs = 20000)
{
    ChildResult result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return result;
    // The pipe was created with both ends inheritable; the read end is taken back so that the
    // child gets the write end alone.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION info{};
    std::wstring commandLine = L"\"" + selfPath() + L"\" " + argumentTail;
    result.started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, creationFlags,
                                    nullptr, nullptr, &startup, &info) != FALSE;
    CloseHandle(writeEnd);
    if (!result.started) {
        CloseHandle(readEnd);
        return result;
    }
    char buffer[4096];
    DWORD got = 0;
    // The pipe is drained before the wait: a child that filled it would block on its next write
    // and never exit.
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        result.output.append(buffer, got);
    CloseHandle(readEnd);
    // The timeout counts from the end of the output, not from the launch. A child still running
    // then is ended with code 99.
    if (WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0)
        TerminateProcess(info.hProcess, 99);
    GetExitCodeProcess(info.hProcess, &result.exitCode);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return result;
}

// A child of this executable that keeps running: read its lines, then end it as a crash would.
struct RunningChild {
    PROCESS_INFORMATION info{};
    HANDLE output = nullptr;

    // Reads single bytes so that nothing past the line break is taken from the next call. A line
    // stops at 256 characters, and an empty result can mean an empty line or a closed pipe.
    std::string readLine()
    {
        std::string line;
        char c = 0;
        DWORD got = 0;
        while (output && line.size() < 256 && ReadFile(output, &c, 1, &got, nullptr) && got == 1 && c != '\n')
            line += c;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

    // May be called repeatedly: the handles are cleared at the end, so the destructor finds
    // nothing left to close.
    void terminate()
    {
        if (info.hProcess) {
            TerminateProcess(info.hProcess, 9);
            WaitForSingleObject(info.hProcess, 10000);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
        if (output)
            CloseHandle(output);
        info = {};
        output = nullptr;
    }

    ~RunningChild() { terminate(); }
};

inline RunningChild startSelf(const std::wstring &argumentTail)
{
    RunningChild child;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&child.output, &writeEnd, &inherit, 0))
        return child;
    SetHandleInformation(child.output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    std::wstring commandLine = L"\"" + selfPath() + L"\" " + argumentTail;
    // A failed launch leaves a null process handle for the caller to test; the read end is still
    // closed by the destructor.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child.info))
        child.info = {};
    CloseHandle(writeEnd);
    return child;
}

} // namespace check
