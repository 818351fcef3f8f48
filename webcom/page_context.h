// The scripting context a page hands to the objects it creates: its Server object (property
// 0x60020002) whose MapPath (0x60020004) maps "\" to the web root and "." to the page's folder.
#pragma once
#include <string>

#include "platform/com/dispatch.h"

namespace zorvic {

inline constexpr int32_t kDispidServer = 0x60020002;
inline constexpr int32_t kDispidMapPath = 0x60020004;

// A context for the page whose folder is `pageFolder` under `root` (both instrument paths).
// Reference counted; the caller releases it.
com::IDispatch* NewPageContext(std::string root, std::string pageFolder);

// Reads the two folders from a context (OnStartPage's steps); a null context gives the root and
// <root>\TestProject\TestPageTitle. False when the context does not answer.
bool FoldersFromContext(com::IDispatch* context, std::string* root, std::string* pageFolder);

}  // namespace zorvic
