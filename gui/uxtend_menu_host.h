// The main window's side of the user menu extension: the "MAIN" menu tree with its owner-drawn
// item texts, the separator tidy step and the Run Options dialog for the entries' programs, and
// the view's commands 57048-57147 that run the entries.
#pragma once
#include <memory>
#include <span>

#include "gui/view_commands.h"
#include "services/uxtend_neighbours.h"

std::unique_ptr<cUxtendNeighbours> MakeUxtendMenuHost();
std::span<const sViewCommand> UxtendCommands();
