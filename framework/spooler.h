#pragma once

#include <QString>

// What the CUPS spooler says about this user's print jobs. Qt hands a finished job to CUPS but
// drops the spooler's answer, so the printing code asks the spooler itself whether the job was
// taken and how it fares. Every call is one request to the spooler and blocks until it answers.

// The highest job number this user has on the queue (completed jobs included); 0 when there is
// none or the spooler cannot be asked.
int SpoolerNewestJob(const QString &queue);

// The spooler's refusal of the last request this thread made to it, such as the submission
// of a job; empty when that request succeeded.
QString SpoolerLastRefusal();

enum class TSpoolerJobState
{
    Waiting, // queued or being printed
    Done,    // printed
    Held,    // held in the queue until someone releases it
    Stopped, // waiting in the queue of a printer that has stopped
    Failed,  // aborted, cancelled or stopped for good
};

struct TSpoolerJobReport
{
    TSpoolerJobState State = TSpoolerJobState::Waiting;
    // Why a job failed, or the stopped printer's own words (those may be empty).
    QString Reason;
};

// Where the job stands. A job the spooler no longer knows counts as done, since a spooler that
// keeps no history forgets printed jobs.
TSpoolerJobReport SpoolerJobReport(const QString &queue, int job);
