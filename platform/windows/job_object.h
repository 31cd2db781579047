#pragma once

// A job object with kill-on-close: every process in it ends when the job's last handle closes.
// The system closes our handles when this process ends, however it ends, so a child bound to the
// job cannot outlive us (the proxy core must not keep the port after a crash).

#include <windows.h>

#include <vector>

namespace velto::win {

class KillOnCloseJob {
public:
    KillOnCloseJob();
    ~KillOnCloseJob(); // ends every process still in the job
    KillOnCloseJob(const KillOnCloseJob &) = delete;
    KillOnCloseJob &operator=(const KillOnCloseJob &) = delete;

    // ERROR_SUCCESS once the job exists with its limit set.
    DWORD status() const { return m_status; }

    DWORD assign(HANDLE process) const;
    DWORD assignProcessId(DWORD processId) const;
    HANDLE handle() const { return m_job; }

private:
    HANDLE m_job = nullptr;
    DWORD m_status = ERROR_SUCCESS;
};

// Binds a child to one process-wide job that is never closed by us, only by the system when this
// process ends. Returns ERROR_SUCCESS or the error.
DWORD BindToProcessLifetime(DWORD processId);

// That process-wide job; null when it could not be made.
HANDLE ProcessLifetimeJob();

// ERROR_SUCCESS when the process is in `job`, after joining it now if it was not yet.
DWORD EnsureInJob(HANDLE job, DWORD processId);

// Startup information that puts a new process into a job as it is created
// (PROC_THREAD_ATTRIBUTE_JOB_LIST), so that there is no moment in which it runs outside it.
class JobStart {
public:
    explicit JobStart(HANDLE job);
    ~JobStart();
    JobStart(const JobStart &) = delete;
    JobStart &operator=(const JobStart &) = delete;

    // The caller's startup information, extended; pass it with EXTENDED_STARTUPINFO_PRESENT. Null
    // when the system cannot do this: the process is then started as before and joins afterwards.
    // Valid until the next call or the end of this object.
    LPSTARTUPINFOW extend(const STARTUPINFOW *original);

private:
    HANDLE m_jobs[1];
    std::vector<unsigned char> m_attributes;
    STARTUPINFOEXW m_info{};
    bool m_ready = false;
};

} // namespace velto::win
