// The bar-code engine: catalogue, generators, result record and helpers.
#pragma once

#include "bc_common.h"
#include "bc_generators.h"
#include "bc_preview.h"
#include "bc_result.h"
#include "bc_sizesteps.h"
