#include "job_object.h"

#include "check.h"
#include "child_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using velto::win::KillOnCloseJob;

namespace {

// A child of this executable that just waits (bounded, so nothing lingers if a test fails).
PROCESS_INFORMATION startSleeper()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring commandLine = L"\"" + check::selfPath() + L"\" --sleep";
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return {};
    return info;
}

void closeChild(PROCESS_INFORMATION &info)
{
    if (!info.hProcess)
        return;
    TerminateProcess(info.hProcess, 0);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    info = {};
}

void closingTheJobEndsItsProcesses()
{
    PROCESS_INFORMATION byHandle = startSleeper();
    PROCESS_INFORMATION byId = startSleeper();
    CHECK(byHandle.hProcess && byId.hProcess);
    {
        const KillOnCloseJob job;
        CHECK_EQ(job.status(), DWORD(ERROR_SUCCESS));
        CHECK_EQ(job.assign(byHandle.hProcess), DWORD(ERROR_SUCCESS));
        CHECK_EQ(job.assignProcessId(byId.dwProcessId), DWORD(ERROR_SUCCESS));
        // Still running while the job is open.
        CHECK_EQ(WaitForSingleObject(byHandle.hProcess, 200), DWORD(WAIT_TIMEOUT));
    }
    CHECK_EQ(WaitForSingleObject(byHandle.hProcess, 10000), DWORD(WAIT_OBJECT_0));
    CHECK_EQ(WaitForSingleObject(byId.hProcess, 10000), DWORD(WAIT_OBJECT_0));
    closeChild(byHandle);
    closeChild(byId);
}

void unknownProcessIsAnError()
{
    const KillOnCloseJob job;
    // Process ids are multiples of four; this one is never handed out.
    CHECK(job.assignProcessId(3) != ERROR_SUCCESS);
}

void boundChildDiesWithItsParent()
{
    // The parent binds a sleeper to its lifetime, prints the sleeper's id and waits; killing the
    // parent outright (as a crash would) must take the sleeper with it.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CHECK(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION parent{};
    std::wstring commandLine = L"\"" + check::selfPath() + L"\" --bind-sleeper";
    CHECK(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &parent));
    CloseHandle(writeEnd);

    std::string line;
    char c = 0;
    DWORD got = 0;
    while (line.size() < 32 && ReadFile(readEnd, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        line += c;
    CloseHandle(readEnd);
    const DWORD sleeperId = static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 10));
    CHECK(sleeperId != 0);
    HANDLE sleeper = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, sleeperId);
    CHECK(sleeper != nullptr);

    TerminateProcess(parent.hProcess, 3);
    WaitForSingleObject(parent.hProcess, 10000);
    CloseHandle(parent.hThread);
    CloseHandle(parent.hProcess);
    if (sleeper) {
        CHECK_EQ(WaitForSingleObject(sleeper, 10000), DWORD(WAIT_OBJECT_0));
        TerminateProcess(sleeper, 0);
        CloseHandle(sleeper);
    }
}

// The child is in the job from its creation: there is no moment in which it could outlive us.
void childJoinsAtCreation()
{
    const KillOnCloseJob *job = new KillOnCloseJob;
    velto::win::JobStart start(job->handle());
    STARTUPINFOW plain{};
    plain.cb = sizeof plain;
    LPSTARTUPINFOW extended = start.extend(&plain);
    CHECK(extended != nullptr);
    PROCESS_INFORMATION info{};
    std::wstring commandLine = L"\"" + check::selfPath() + L"\" --sleep";
    CHECK(extended && CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                                     CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, extended, &info));
    if (!info.hProcess) {
        delete job;
        return;
    }
    // Still suspended, so not a single instruction of its own has run.
    BOOL inJob = FALSE;
    CHECK(IsProcessInJob(info.hProcess, job->handle(), &inJob) && inJob);
    CHECK_EQ(velto::win::EnsureInJob(job->handle(), info.dwProcessId), DWORD(ERROR_SUCCESS));
    ResumeThread(info.hThread);
    delete job;
    CHECK_EQ(WaitForSingleObject(info.hProcess, 10000), DWORD(WAIT_OBJECT_0));
    closeChild(info);
}

// A child started the old way joins afterwards; one that cannot be reached is an error.
void ensureInJobJoinsLate()
{
    const KillOnCloseJob job;
    PROCESS_INFORMATION sleeper = startSleeper();
    CHECK(sleeper.hProcess != nullptr);
    CHECK_EQ(velto::win::EnsureInJob(job.handle(), sleeper.dwProcessId), DWORD(ERROR_SUCCESS));
    BOOL inJob = FALSE;
    CHECK(IsProcessInJob(sleeper.hProcess, job.handle(), &inJob) && inJob);
    CHECK(velto::win::EnsureInJob(job.handle(), 3) != ERROR_SUCCESS);
    CHECK(velto::win::EnsureInJob(nullptr, sleeper.dwProcessId) != ERROR_SUCCESS);
    closeChild(sleeper);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--sleep") == 0) {
        Sleep(30000);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--bind-sleeper") == 0) {
        PROCESS_INFORMATION sleeper = startSleeper();
        if (!sleeper.hProcess || velto::win::BindToProcessLifetime(sleeper.dwProcessId) != ERROR_SUCCESS)
            return 2;
        std::printf("%lu\n", static_cast<unsigned long>(sleeper.dwProcessId));
        std::fflush(stdout);
        Sleep(30000);
        return 0;
    }
    return check::runAll("test_win_job_object", {
        {"closingTheJobEndsItsProcesses", closingTheJobEndsItsProcesses},
        {"unknownProcessIsAnError", unknownProcessIsAnError},
        {"boundChildDiesWithItsParent", boundChildDiesWithItsParent},
        {"childJoinsAtCreation", childJoinsAtCreation},
        {"ensureInJobJoinsLate", ensureInJobJoinsLate},
    });
}
