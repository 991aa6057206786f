// The client's windows as the shell reaches them: one call installs every
// service that the shell and the views look up through hooks (documents and
// views, event editors, names picker, notices, reminders list, printing,
// contacts). The program calls it before start-up; tests build the client
// through it too and may replace a service afterwards, never add one.
#pragma once

class CQuendraApp;

void InstallClientServices(CQuendraApp& app);
