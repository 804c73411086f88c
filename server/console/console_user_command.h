#pragma once

namespace lumora::server {

// `lumora-server console-user add|remove|list`: the people who may sign in
// to the console. argv[0] is "console-user".
int runConsoleUserCommand(int argc, char** argv);

}  // namespace lumora::server
