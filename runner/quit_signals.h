#pragma once

// SIGTERM, SIGINT and SIGHUP end the event loop the ordinary way, so the
// application is stopped and its state written as on a closed window.
void quitOnTerminationSignals();
