/*
 * Runs the service from the command line: fills the settings, starts the server and blocks until
 * SIGINT or SIGTERM asks it to stop. Most options write straight into the settings; the listening
 * address and the two size limits go through local variables and are converted after parsing. The
 * exit code is 2 for a bad listening address, 1 when the server throws and 0 after an ordinary
 * stop.
 */
#include "apps/kelvo-service/Server.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

using kelvo::service::Server;
using kelvo::service::Settings;

namespace {
// "HOST:PORT", "[V6]:PORT" or ":PORT".
bool SplitListen(const std::string& text, Settings& settings) {
    // Splitting at the last colon keeps the colons of an IPv6 address in the host: "[::1]:8080"
    // gives "[::1]" and "8080", and the brackets are then removed.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    auto host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    try {
        std::size_t used = 0;
        settings.port = std::stoi(text.substr(colon + 1), &used);
        // stoi stops quietly at the first character it cannot use, so "80x" is caught by comparing
        // the characters used with the length of the port text.
        if (used != text.size() - colon - 1) return false;
    } catch (const std::exception&) {
        // stoi throws on an empty port, on text without a leading number and on a value beyond
        // int; all of these count as a bad address.
        return false;
    }
    // ":8080" has an empty host and keeps the one already in the settings.
    if (!host.empty()) settings.host = host;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    // The locals start from the defaults in Settings, so the help text shows them and an omitted
    // option converts back to the same value, as long as the size limits are whole KiB and MiB;
    // the divisions round down.
    std::string listen = settings.host + ":" + std::to_string(settings.port);
    std::size_t maxFormKiB = settings.maxFormBytes / 1024;
    std::size_t maxUploadMiB = settings.maxUploadBytes / (1024 * 1024);

    CLI::App app{"kelvo-service: the Kelvo reference service (actions, media, web top-up page)"};
    app.add_option("--listen", listen, "HOST:PORT to listen on; port 0 picks a free port")->capture_default_str();
    app.add_option("--data", settings.dataDir, "data folder (SQLite database and media files)")
        ->capture_default_str();
    app.add_flag("--demo", settings.demo, "add demo accounts and markers and turn the store credit on");
    app.add_option("--demo-video", settings.demoVideo, "MP4 file for every demo marker's video (default: clips of our own, made once and cached)");
    app.add_option("--base-url", settings.baseUrl, "public origin of this service (default: the listening address)");
    app.add_option("--media-base", settings.mediaBase, "address media URLs start with (default: the base URL)");
    app.add_option("--public-key", settings.publicKey, "key of the web top-up page (32 lowercase hex + \"!!\")")
        ->capture_default_str();
    app.add_option("--enable", settings.enableSwitch, "answer of the \"enable\" action (\"1\" hides store controls)")
        ->capture_default_str();
    app.add_option("--marker-price", settings.markerPrice, "price of one marker in roubles")->capture_default_str();
    app.add_option("--store-credit-amount", settings.storeCreditAmount,
                   "roubles credited by \"userSetBalans\" for \"money_149\"")
        ->capture_default_str();
    app.add_flag("--store-credit", settings.storeCredit,
                 "let \"userSetBalans\" credit the account (it carries no receipt; on with --demo)");
    app.add_option("--referral-percent", settings.referralPercent, "share of referred top-ups paid to the referrer")
        ->capture_default_str();
    app.add_option("--marker-term-days", settings.markerTermDays, "days a paid marker stays active")
        ->capture_default_str();
    app.add_option("--max-top-up", settings.maxTopUp, "largest amount of one web payment")->capture_default_str();
    app.add_option("--max-form-kb", maxFormKiB, "limit of a url-encoded form and of each text field, KiB")
        ->capture_default_str();
    app.add_option("--max-upload-mb", maxUploadMiB, "limit of a whole upload request, MiB")->capture_default_str();
    app.add_option("--pbkdf2-iterations", settings.passwordIterations, "PBKDF2-HMAC-SHA256 rounds for new passwords")
        ->capture_default_str();
    app.add_option("--threads", settings.threads, "HTTP worker threads")->capture_default_str();
    app.add_option("--keep-alive", settings.keepAliveSeconds, "seconds an idle connection is held open")
        ->capture_default_str();
    // The macro returns from main by itself, both for --help and for a bad option, so the code
    // below sees parsed values.
    CLI11_PARSE(app, argc, argv);

    if (!SplitListen(listen, settings)) {
        std::cerr << "kelvo-service: --listen wants HOST:PORT, got \"" << listen << "\"\n";
        return 2;
    }
    // Back from the units of the options to bytes: 64 KiB becomes 65536.
    settings.maxFormBytes = maxFormKiB * 1024;
    settings.maxUploadBytes = maxUploadMiB * 1024 * 1024;
    // Done after parsing, so --demo turns the credit on wherever it stands on the command line.
    if (settings.demo) settings.storeCredit = true;

    // Stop on SIGINT/SIGTERM: block them here so that every thread inherits the mask, then wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Has to precede the server: a thread started without this mask could take the signal, and its
    // default action would end the process without Stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        Server server(settings);
        server.Start();
        if (!kelvo::service::IsLoopbackHost(server.Current().host)) {
            std::cerr << "kelvo-service: WARNING: listening beyond loopback. Requests name the account by "
                         "\"user_id\" alone, so anyone who can reach this port can act as any account.\n";
        }
        // std::endl flushes, so a program reading this output through a pipe gets the address
        // before the process goes to sleep in sigwait.
        std::cout << "kelvo-service: listening on " << server.ListenUrl() << std::endl;
        int received = 0;
        // Takes the signal as an ordinary return value, so Stop runs in normal code and not in a
        // signal handler. A signal that arrived during start-up is still pending and ends the wait
        // at once.
        sigwait(&stopSignals, &received);
        server.Stop();
    } catch (const std::exception& error) {
        // Errors from the server's construction, Start and Stop all arrive here, after the server
        // object has been destroyed by unwinding.
        std::cerr << "kelvo-service: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
