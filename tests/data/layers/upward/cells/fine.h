#pragma once

#include "cells/cellstyles.h"
