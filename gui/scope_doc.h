// The instrument's one document. Its state lives in the control database; the document only
// completes the application's document, frame and view.
#pragma once

class CScopeDoc {
 public:
  CScopeDoc() = default;
  CScopeDoc(const CScopeDoc&) = delete;
  CScopeDoc& operator=(const CScopeDoc&) = delete;
};
