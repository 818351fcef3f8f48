// The automation object's neighbours (the view, the screen images, the waveform files, the help
// and the front end) and the web pages' server: registered at start-up, stopped at the end; and
// the main window's side of the user menu entries.
#pragma once

void InstallAutomationContracts();
// After the automation object is registered: the web pages' module is registered and the web
// server follows its two platform services.
void StartWebPages();
void StopWebPages();
