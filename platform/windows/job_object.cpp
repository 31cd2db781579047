/*
 * Ties child processes to the life of this one through a kill-on-close job. A process that already
 * runs is assigned to the job by handle or id, while JobStart names the job in the start-up
 * attributes of a process yet to be created. BindToProcessLifetime and ProcessLifetimeJob share
 * one job, made on first use.
 */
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
    // A job without the limit would not end its children, so it is given up: m_job goes back to
    // null and the assign methods then return the stored error.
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
    // AssignProcessToJobObject needs these two rights on the handle. Closing the handle afterwards
    // does not take the process out of the job.
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, processId);
    if (!process)
        return GetLastError();
    const DWORD status = assign(process);
    CloseHandle(process);
    return status;
}

namespace {

KillOnCloseJob &lifetimeJob()
{
    // Deliberately never destroyed: closing it would kill the children while we still run.
    static KillOnCloseJob *const job = new KillOnCloseJob;
    return *job;
}

} // namespace

DWORD BindToProcessLifetime(DWORD processId)
{
    return lifetimeJob().assignProcessId(processId);
}

HANDLE ProcessLifetimeJob()
{
    return lifetimeJob().handle();
}

DWORD EnsureInJob(HANDLE job, DWORD processId)
{
    // IsProcessInJob reads a null job as "any job", so null has to be refused before the question
    // is asked.
    if (!job)
        return ERROR_INVALID_HANDLE;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                                 processId);
    if (!process)
        return GetLastError();
    BOOL inJob = FALSE;
    DWORD status = ERROR_SUCCESS;
    // A failed query counts as "not in the job" and leads to an assignment, whose result then
    // decides.
    if (!IsProcessInJob(process, job, &inJob) || !inJob)
        status = AssignProcessToJobObject(job, process) ? ERROR_SUCCESS : GetLastError();
    CloseHandle(process);
    return status;
}

JobStart::JobStart(HANDLE job) : m_jobs{job}
{
    if (!job)
        return;
    SIZE_T size = 0;
    // This call is expected to fail; it only reports how many bytes a list with one attribute
    // needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0)
        return;
    m_attributes.resize(size);
    auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
        return;
    m_info.lpAttributeList = list;
    // The list keeps the address of m_jobs and not a copy of the handle, so the array is a member
    // and outlives the list.
    m_ready = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, m_jobs, sizeof m_jobs, nullptr,
                                        nullptr) != FALSE;
    if (!m_ready) {
        DeleteProcThreadAttributeList(list);
        m_info.lpAttributeList = nullptr;
    }
}

JobStart::~JobStart()
{
    if (m_info.lpAttributeList)
        DeleteProcThreadAttributeList(m_info.lpAttributeList);
}

LPSTARTUPINFOW JobStart::extend(const STARTUPINFOW *original)
{
    if (!m_ready || !original)
        return nullptr;
    LPPROC_THREAD_ATTRIBUTE_LIST list = m_info.lpAttributeList;
    m_info.StartupInfo = *original;
    // The larger size tells CreateProcessW, together with the creation flag, that an attribute
    // list follows the plain fields.
    m_info.StartupInfo.cb = sizeof m_info;
    m_info.lpAttributeList = list;
    return &m_info.StartupInfo;
}

} // namespace velto::win
