#pragma once

namespace lumora::server {

// `lumora-server push --database FILE|URL …`: sends a push message from the
// command line, straight into the inbox of the database. Returns the exit
// code: 0 when sent, 2 with one line on stderr when refused.
int runPushCommand(int argc, char** argv);

}  // namespace lumora::server
