// The schedule views in the running client: the document template's frames
// (a schedule frame in a sub-window of the main frame's document area), the
// services the views ask of the client, and the frames' place in the
// command route.
#pragma once

class CQuendraApp;

// Installs the frame maker and the hosts; the client calls it once, before
// start-up makes the first document.
void InstallScheduleViews(CQuendraApp& app);
