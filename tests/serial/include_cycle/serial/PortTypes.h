// A shared header that uses the globals header: with it the back-end closes a cycle.
#pragma once
#include "serial/Aglobals.h"
