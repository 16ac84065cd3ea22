// What is used of the labels area from outside it: the label engine (label_engine.hpp),
// pure functions safe on any thread; the benchmarks time it.
#pragma once

#include "areas/labels/label_engine.hpp"
