#include "framework/spooler.h"

#include <QStringList>

#include <cups/cups.h>

namespace {
QByteArray Local(const QString &text)
{
    return text.toLocal8Bit();
}

QString FromLocal(const char *text)
{
    return text ? QString::fromLocal8Bit(text) : QString();
}

// One IPP request whose response frees itself.
struct TResponse
{
    explicit TResponse(ipp_t *request) : Ipp(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/")) {}
    ~TResponse() { ippDelete(Ipp); }
    TResponse(const TResponse &) = delete;
    TResponse &operator=(const TResponse &) = delete;

    bool Ok() const { return Ipp && ippGetStatusCode(Ipp) <= IPP_STATUS_OK_EVENTS_COMPLETE; }
    int Integer(const char *name, int fallback) const
    {
        ipp_attribute_t *attribute = ippFindAttribute(Ipp, name, IPP_TAG_ZERO);
        return attribute ? ippGetInteger(attribute, 0) : fallback;
    }
    QString Text(const char *name) const
    {
        ipp_attribute_t *attribute = ippFindAttribute(Ipp, name, IPP_TAG_ZERO);
        return attribute ? FromLocal(ippGetString(attribute, 0, nullptr)) : QString();
    }
    // The values of a keyword list that say something: "none" and CUPS's bookkeeping
    // "processing-to-stop-point", which stays on finished jobs, are left out.
    QString Keywords(const char *name) const
    {
        QStringList words;
        ipp_attribute_t *attribute = ippFindAttribute(Ipp, name, IPP_TAG_ZERO);
        for (int i = 0; attribute && i < ippGetCount(attribute); ++i) {
            const QString word = FromLocal(ippGetString(attribute, i, nullptr));
            if (!word.isEmpty() && word != QLatin1String("none") &&
                word != QLatin1String("processing-to-stop-point"))
                words << word;
        }
        return words.join(QLatin1String(", "));
    }

    ipp_t *Ipp;
};

ipp_t *NewRequest(ipp_op_t operation, const char *uriName, const QString &resource,
                  const char *const *attributes, int attributeCount)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "%s", Local(resource).constData());
    ipp_t *request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  attributeCount, nullptr, attributes);
    return request;
}

// The first of the texts that is not empty.
QString FirstOf(std::initializer_list<QString> texts)
{
    for (const QString &text : texts)
        if (!text.isEmpty())
            return text;
    return QString();
}
} // namespace

int SpoolerNewestJob(const QString &queue)
{
    cups_job_t *jobs = nullptr;
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Local(queue).constData(), 1, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i)
        newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return newest;
}

QString SpoolerLastRefusal()
{
    if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return QString();
    return FirstOf({FromLocal(cupsLastErrorString()), FromLocal(ippErrorString(cupsLastError()))});
}

TSpoolerJobReport SpoolerJobReport(const QString &queue, int job)
{
    static const char *const jobAttributes[] = {"job-state", "job-state-reasons",
                                                "job-printer-state-message"};
    const TResponse jobResponse(NewRequest(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri",
                                           QStringLiteral("/jobs/%1").arg(job), jobAttributes, 3));
    if (!jobResponse.Ok())
        return {TSpoolerJobState::Done, QString()};

    const QString jobReason = FirstOf(
        {jobResponse.Text("job-printer-state-message"), jobResponse.Keywords("job-state-reasons")});
    switch (jobResponse.Integer("job-state", IPP_JSTATE_PENDING)) {
    case IPP_JSTATE_COMPLETED:
        return {TSpoolerJobState::Done, QString()};
    case IPP_JSTATE_HELD:
        return {TSpoolerJobState::Held, jobReason};
    case IPP_JSTATE_STOPPED:
        return {TSpoolerJobState::Failed,
                FirstOf({jobReason, QStringLiteral("the printing system stopped the job")})};
    case IPP_JSTATE_CANCELED:
        return {TSpoolerJobState::Failed,
                FirstOf({jobReason, QStringLiteral("the printing system cancelled the job")})};
    case IPP_JSTATE_ABORTED:
        return {TSpoolerJobState::Failed,
                FirstOf({jobReason, QStringLiteral("the printing system aborted the job")})};
    default:
        break;
    }

    // A job that waits is in trouble only when its printer has stopped.
    static const char *const printerAttributes[] = {"printer-state", "printer-state-message",
                                                    "printer-state-reasons"};
    const TResponse printerResponse(NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri",
                                               QStringLiteral("/printers/%1").arg(queue),
                                               printerAttributes, 3));
    if (printerResponse.Ok() &&
        printerResponse.Integer("printer-state", IPP_PSTATE_IDLE) == IPP_PSTATE_STOPPED) {
        return {TSpoolerJobState::Stopped,
                FirstOf({printerResponse.Text("printer-state-message"),
                         printerResponse.Keywords("printer-state-reasons")})};
    }
    return {TSpoolerJobState::Waiting, QString()};
}
