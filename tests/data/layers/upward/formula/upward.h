#pragma once

#include "app/sheetwidget.h"
#include "cells/celladdress.h"
