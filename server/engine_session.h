// The single session behind every command: the library search paths, the options
// record and the progress listener of running jobs.
#pragma once

#include "server/options.h"

#include <filesystem>
#include <memory>
#include <vector>

class progress_listener;
class protocol_handler;

class engine_session
{
public:
    // The one session of the process; built before main runs, destroyed at exit before
    // the protocol handler.
    static engine_session& instance();

    // Makes the search list for imported libraries: directory/"lib", then directory.
    void add_library_paths(std::filesystem::path directory);

    // Drops the model checker and what was made with it, when there is one.
    void release_model();
    // Drops the query builder and the model checker unconditionally (the exit hook).
    void release();

    // Directories searched for the libraries that models import.
    std::vector<std::filesystem::path> library_paths;
    Options options;
    // Where running jobs send progress reports; not owned. Null until "getSystemInfo"
    // installs the protocol handler; while null, jobs report nothing.
    progress_listener* listener = nullptr;
};

// Exit hook registered by main: releases the session's model checker and query builder.
void release_session_at_exit();

// The global protocol-handler holder. Storing a handler deletes the one held before; the
// holder's exit hook deletes the handler after the session is gone.
void install_protocol_handler(std::unique_ptr<protocol_handler> handler);
protocol_handler* installed_protocol_handler();
void delete_protocol_handler_at_exit();
