#include "job_object.h"

namespace velto::win {

KillOnCloseJob::KillOnCloseJob()
{
    m_job = CreateJobObjectW(nullptr, nullptr);
    if (!m_job) {
        m_status = GetLastError();
        return;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        m_status = GetLastError();
        CloseHandle(m_job);
        m_job = nullptr;
    }
}

KillOnCloseJob::~KillOnCloseJob()
{
    if (m_job)
        CloseHandle(m_job);
}

DWORD KillOnCloseJob::assign(HANDLE process) const
{
    if (!m_job)
        return m_status;
    return AssignProcessToJobObject(m_job, process) ? ERROR_SUCCESS : GetLastError();
}

DWORD KillOnCloseJob::assignProcessId(DWORD processId) const
{
    if (!m_job)
        return m_status;
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, processId);
    if (!process)
        return GetLastError();
    const DWORD status = assign(process);
    CloseHandle(process);
    return status;
}

DWORD BindToProcessLifetime(DWORD processId)
{
    // Deliberately never destroyed: closing it would kill the children while we still run.
    static KillOnCloseJob *const job = new KillOnCloseJob;
    return job->assignProcessId(processId);
}

} // namespace velto::win
