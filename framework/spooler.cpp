/*
 * Asks the CUPS library, loaded at run time, how print jobs stand. Each public function first
 * calls Cups() and, when that is null, answers 0, an empty text or Done. Job reports go through
 * NewRequest, which builds an IPP request, and TResponse, which sends it and keeps the answer; its
 * state becomes a TSpoolerJobReport, with a second request to the printer only while the job is
 * waiting or printing. SpoolerLastRefusal reads CUPS's record of the last request, so it must be
 * called before another question replaces that.
 */
#include "framework/spooler.h"

#include <QStringList>

// Only the types and constants: the library itself is loaded when the spooler is first asked.
#include <cups/cups.h>
#include <dlfcn.h>

#include <type_traits>

namespace {

// The CUPS functions the spooler is asked through. The library is loaded at the first question,
// not at start-up: it and the twenty-odd libraries it needs took several milliseconds of every
// start of the program, which prints seldom. Qt's own printing loads the same library.
struct TCups
{
    // decltype takes the types from the header without using the functions, so these members do
    // not make the program link against the library.
    decltype(&cupsDoRequest) DoRequest;
    decltype(&ippDelete) Delete;
    decltype(&ippGetStatusCode) GetStatusCode;
    decltype(&ippFindAttribute) FindAttribute;
    decltype(&ippGetInteger) GetInteger;
    decltype(&ippGetString) GetString;
    decltype(&ippGetCount) GetCount;
    decltype(&httpAssembleURIf) AssembleURIf;
    decltype(&ippPort) Port;
    decltype(&ippNewRequest) NewRequest;
    decltype(&ippAddString) AddString;
    decltype(&ippAddStrings) AddStrings;
    decltype(&cupsUser) User;
    decltype(&cupsGetJobs2) GetJobs2;
    decltype(&cupsFreeJobs) FreeJobs;
    decltype(&cupsLastError) LastError;
    decltype(&cupsLastErrorString) LastErrorString;
    decltype(&ippErrorString) ErrorString;
};

// The loaded functions, null when the library or one of them cannot be had; the spooler then
// cannot be asked.
const TCups *Cups()
{
    // Tried once, on the first call; a failed load is remembered as null and not tried again.
    static const TCups *const cups = []() -> const TCups * {
        // The library is left open, since the function pointers would dangle after a dlclose.
        void *library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static TCups functions;
        bool complete = true;
        const auto resolve = [&](auto &function, const char *name) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            // One missing name makes the whole table unusable, so callers need to test only the
            // table pointer, not its members.
            complete = complete && function;
        };
        resolve(functions.DoRequest, "cupsDoRequest");
        resolve(functions.Delete, "ippDelete");
        resolve(functions.GetStatusCode, "ippGetStatusCode");
        resolve(functions.FindAttribute, "ippFindAttribute");
        resolve(functions.GetInteger, "ippGetInteger");
        resolve(functions.GetString, "ippGetString");
        resolve(functions.GetCount, "ippGetCount");
        resolve(functions.AssembleURIf, "httpAssembleURIf");
        resolve(functions.Port, "ippPort");
        resolve(functions.NewRequest, "ippNewRequest");
        resolve(functions.AddString, "ippAddString");
        resolve(functions.AddStrings, "ippAddStrings");
        resolve(functions.User, "cupsUser");
        resolve(functions.GetJobs2, "cupsGetJobs2");
        resolve(functions.FreeJobs, "cupsFreeJobs");
        resolve(functions.LastError, "cupsLastError");
        resolve(functions.LastErrorString, "cupsLastErrorString");
        resolve(functions.ErrorString, "ippErrorString");
        return complete ? &functions : nullptr;
    }();
    return cups;
}

QByteArray Local(const QString &text)
{
    return text.toLocal8Bit();
}

// Null becomes an empty string, which FirstOf passes over.
QString FromLocal(const char *text)
{
    return text ? QString::fromLocal8Bit(text) : QString();
}

// One IPP request whose response frees itself.
struct TResponse
{
    // cupsDoRequest frees the request, so only the answer is left to delete. That is null when no
    // answer came, which ippDelete accepts.
    TResponse(const TCups &cups, ipp_t *request)
        : Cups(cups), Ipp(cups.DoRequest(CUPS_HTTP_DEFAULT, request, "/"))
    {
    }
    ~TResponse() { Cups.Delete(Ipp); }
    TResponse(const TResponse &) = delete;
    TResponse &operator=(const TResponse &) = delete;

    // The null test comes first. IPP's success codes end at this one; greater values mean the
    // request was not carried out.
    bool Ok() const { return Ipp && Cups.GetStatusCode(Ipp) <= IPP_STATUS_OK_EVENTS_COMPLETE; }
    int Integer(const char *name, int fallback) const
    {
        ipp_attribute_t *attribute = Cups.FindAttribute(Ipp, name, IPP_TAG_ZERO);
        return attribute ? Cups.GetInteger(attribute, 0) : fallback;
    }
    QString Text(const char *name) const
    {
        ipp_attribute_t *attribute = Cups.FindAttribute(Ipp, name, IPP_TAG_ZERO);
        return attribute ? FromLocal(Cups.GetString(attribute, 0, nullptr)) : QString();
    }
    // The values of a keyword list that say something: "none" and CUPS's bookkeeping
    // "processing-to-stop-point", which stays on finished jobs, are left out.
    QString Keywords(const char *name) const
    {
        QStringList words;
        ipp_attribute_t *attribute = Cups.FindAttribute(Ipp, name, IPP_TAG_ZERO);
        // A missing attribute skips the loop and gives an empty text. The values "none" and
        // "job-canceled-by-user" give just "job-canceled-by-user".
        for (int i = 0; attribute && i < Cups.GetCount(attribute); ++i) {
            const QString word = FromLocal(Cups.GetString(attribute, i, nullptr));
            if (!word.isEmpty() && word != QLatin1String("none") &&
                word != QLatin1String("processing-to-stop-point"))
                words << word;
        }
        return words.join(QLatin1String(", "));
    }

    const TCups &Cups;
    ipp_t *Ipp;
};

// Builds a request about one job or printer of the local spooler. The caller owns the result until
// TResponse sends it, and attributeCount must match the array.
ipp_t *NewRequest(const TCups &cups, ipp_op_t operation, const char *uriName,
                  const QString &resource, const char *const *attributes, int attributeCount)
{
    char uri[HTTP_MAX_URI];
    // The resource goes in through %s, so a percent sign in a queue name is not read as a format.
    // The coding escapes characters a URI cannot hold: "/printers/a b" becomes "/printers/a%20b".
    cups.AssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                      cups.Port(), "%s", Local(resource).constData());
    ipp_t *request = cups.NewRequest(operation);
    // IPP wants the target URI straight after the charset and language that ippNewRequest puts in,
    // so it is added first. The text is copied, so the local buffer may go.
    cups.AddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri);
    cups.AddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                   cups.User());
    cups.AddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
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
    const TCups *cups = Cups();
    if (!cups)
        return 0;
    cups_job_t *jobs = nullptr;
    // The 1 asks for this user's own jobs. On failure the count is -1, so the loop is skipped and
    // 0 returned.
    const int count =
        cups->GetJobs2(CUPS_HTTP_DEFAULT, &jobs, Local(queue).constData(), 1, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i)
        newest = std::max(newest, jobs[i].id);
    cups->FreeJobs(count, jobs);
    return newest;
}

QString SpoolerLastRefusal()
{
    const TCups *cups = Cups();
    if (!cups || cups->LastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return QString();
    // The message kept with the error comes first, then the standard text for its status code.
    return FirstOf(
        {FromLocal(cups->LastErrorString()), FromLocal(cups->ErrorString(cups->LastError()))});
}

TSpoolerJobReport SpoolerJobReport(const QString &queue, int job)
{
    const TCups *cups = Cups();
    if (!cups)
        return {TSpoolerJobState::Done, QString()};
    static const char *const jobAttributes[] = {"job-state", "job-state-reasons",
                                                "job-printer-state-message"};
    const TResponse jobResponse(*cups,
                                NewRequest(*cups, IPP_OP_GET_JOB_ATTRIBUTES, "job-uri",
                                           QStringLiteral("/jobs/%1").arg(job), jobAttributes, 3));
    // Any failed request ends here, not only one for a job that is gone.
    if (!jobResponse.Ok())
        return {TSpoolerJobState::Done, QString()};

    const QString jobReason = FirstOf(
        {jobResponse.Text("job-printer-state-message"), jobResponse.Keywords("job-state-reasons")});
    // An answer without a job-state counts as pending and so goes on to the printer question.
    switch (jobResponse.Integer("job-state", IPP_JSTATE_PENDING)) {
    case IPP_JSTATE_COMPLETED:
        return {TSpoolerJobState::Done, QString()};
    case IPP_JSTATE_HELD:
        return {TSpoolerJobState::Held, jobReason};
    case IPP_JSTATE_STOPPED:
        // The fixed text at the end keeps a failure's reason from being empty.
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
    const TResponse printerResponse(
        *cups, NewRequest(*cups, IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri",
                          QStringLiteral("/printers/%1").arg(queue), printerAttributes, 3));
    // Without a readable printer state the job counts as waiting, since idle is the fallback.
    if (printerResponse.Ok() &&
        printerResponse.Integer("printer-state", IPP_PSTATE_IDLE) == IPP_PSTATE_STOPPED) {
        return {TSpoolerJobState::Stopped,
                FirstOf({printerResponse.Text("printer-state-message"),
                         printerResponse.Keywords("printer-state-reasons")})};
    }
    return {TSpoolerJobState::Waiting, QString()};
}
