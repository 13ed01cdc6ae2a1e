// A session manager of the X session management protocol (XSMP) for one client, so that the
// end-to-end checks can log the program off the way a desktop session does.
//
//   bs_session_manager ADDRESS-FILE < COMMANDS > EVENTS
//
// It listens on a local socket and writes the address, the value for $SESSION_MANAGER, to
// ADDRESS-FILE. Each line on standard input is a command:
//   logoff any    a shutdown that may ask the user (SaveYourself: both, shutdown, interact any)
//   logoff none   a shutdown that may ask nothing (interact none)
// After the client's SaveYourselfDone it sends Die when the client agreed and nothing cancelled
// the shutdown, and ShutdownCancelled otherwise. Each thing that happens is one line on standard
// output: "registered", "interact-request", "interact-done cancel=0|1",
// "save-yourself-done success=0|1", "die", "shutdown-cancelled", "restart-hint N",
// "connection-closed", "connection-lost". It ends when the client's connection has gone.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct TSession
{
    SmsConn Client = nullptr;
    IceConn Connection = nullptr;
    bool InShutdown = false;
    bool Cancelled = false;
    bool Ended = false;
};

TSession Session;

void Report(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Bool AllowLocalClients(char *)
{
    // Only a local socket is offered to the one client started for the check.
    return True;
}

Status RegisterClient(SmsConn client, SmPointer, char *)
{
    char *id = SmsGenerateClientID(client);
    const Status status = SmsRegisterClientReply(client, id);
    std::free(id);
    Report("registered");
    return status;
}

void InteractRequest(SmsConn client, SmPointer, int)
{
    Report("interact-request");
    SmsInteract(client);
}

void InteractDone(SmsConn, SmPointer, Bool cancelShutdown)
{
    Session.Cancelled = Session.Cancelled || cancelShutdown;
    Report(std::string("interact-done cancel=") + (cancelShutdown ? "1" : "0"));
}

void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool)
{
}

void SaveYourselfPhase2Request(SmsConn client, SmPointer)
{
    SmsSaveYourselfPhase2(client);
}

void SaveYourselfDone(SmsConn client, SmPointer, Bool success)
{
    Report(std::string("save-yourself-done success=") + (success ? "1" : "0"));
    if (!Session.InShutdown)
        return;
    Session.InShutdown = false;
    if (success && !Session.Cancelled) {
        Report("die");
        SmsDie(client);
    } else {
        Report("shutdown-cancelled");
        SmsShutdownCancelled(client);
    }
}

void CloseConnection(SmsConn client, SmPointer, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    Report("connection-closed");
    IceConn connection = SmsGetIceConnection(client);
    SmsCleanUp(client);
    IceSetShutdownNegotiation(connection, False);
    IceCloseConnection(connection);
    Session.Ended = true;
}

void SetProperties(SmsConn, SmPointer, int count, SmProp **properties)
{
    for (int i = 0; i < count; ++i) {
        SmProp *property = properties[i];
        if (std::strcmp(property->name, SmRestartStyleHint) == 0 && property->num_vals == 1 &&
            property->vals[0].length >= 1)
            Report("restart-hint " +
                   std::to_string(*static_cast<unsigned char *>(property->vals[0].value)));
        SmFreeProperty(property);
    }
    std::free(properties);
}

void DeleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void GetProperties(SmsConn client, SmPointer)
{
    SmsReturnProperties(client, 0, nullptr);
}

Status NewClient(SmsConn client, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    Session.Client = client;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = RegisterClient;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    return 1;
}

void Command(const std::string &line)
{
    if (!Session.Client || line.rfind("logoff ", 0) != 0) {
        Report("ignored: " + line);
        return;
    }
    Session.InShutdown = true;
    Session.Cancelled = false;
    const int interact = line == "logoff any" ? SmInteractStyleAny : SmInteractStyleNone;
    SmsSaveYourself(Session.Client, SmSaveBoth, True, interact, False);
}

// A lost connection ends the run; the default handler would end the process at once.
void ConnectionLost(IceConn)
{
    Report("connection-lost");
    Session.Ended = true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bs_session_manager ADDRESS-FILE\n");
        return 2;
    }
    char error[256] = "";
    if (!SmsInitialize("Brackenscribe tests", "1.0", NewClient, nullptr, AllowLocalClients,
                       sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    IceSetIOErrorHandler(ConnectionLost);
    int count = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    std::string address;
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], AllowLocalClients);
        char *id = IceGetListenConnectionString(listeners[i]);
        if (std::strncmp(id, "local/", 6) == 0) {
            local.push_back(listeners[i]);
            if (address.empty())
                address = id;
        }
        std::free(id);
    }
    if (address.empty()) {
        std::fprintf(stderr, "no local socket to listen on\n");
        return 1;
    }
    if (FILE *file = std::fopen(argv[1], "w")) {
        std::fprintf(file, "%s\n", address.c_str());
        std::fclose(file);
    }

    std::string input;
    while (!Session.Ended) {
        std::vector<pollfd> watched;
        watched.push_back({STDIN_FILENO, POLLIN, 0});
        if (Session.Connection)
            watched.push_back({IceConnectionNumber(Session.Connection), POLLIN, 0});
        else
            for (IceListenObj listener : local)
                watched.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                break;
            input.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = input.find('\n')) != std::string::npos;) {
                Command(input.substr(0, end));
                input.erase(0, end + 1);
            }
        }
        for (size_t i = 1; i < watched.size(); ++i) {
            if (!watched[i].revents)
                continue;
            if (Session.Connection) {
                if (IceProcessMessages(Session.Connection, nullptr, nullptr) !=
                        IceProcessMessagesSuccess &&
                    !Session.Ended) {
                    Report("connection-lost");
                    Session.Ended = true;
                }
            } else {
                IceAcceptStatus status;
                IceConn connection = IceAcceptConnection(local[i - 1], &status);
                if (!connection || status != IceAcceptSuccess)
                    continue;
                // The connection is set up through the messages that follow.
                while (IceConnectionStatus(connection) == IceConnectPending)
                    if (IceProcessMessages(connection, nullptr, nullptr) ==
                        IceProcessMessagesIOError)
                        break;
                if (IceConnectionStatus(connection) == IceConnectAccepted)
                    Session.Connection = connection;
                else
                    IceCloseConnection(connection);
            }
        }
    }
    IceFreeListenObjs(count, listeners);
    return 0;
}
