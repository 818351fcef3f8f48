// The texts of the self-test log.
#pragma once

// Initialises the test-log texts (start-up).
void InitTestLogTexts();
