#pragma once

// A job object with kill-on-close: every process in it ends when the job's last handle closes.
// The system closes our handles when this process ends, however it ends, so a child bound to the
// job cannot outlive us (the proxy core must not keep the port after a crash).

#include <windows.h>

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

private:
    HANDLE m_job = nullptr;
    DWORD m_status = ERROR_SUCCESS;
};

// Binds a child to one process-wide job that is never closed by us, only by the system when this
// process ends. Returns ERROR_SUCCESS or the error.
DWORD BindToProcessLifetime(DWORD processId);

} // namespace velto::win
