// The service node's windows, for the main window's registration.
#pragma once

#include "quorsvrform.h"
#include "snaccountform.h"
#include "siptrunkform.h"
#include "routingstrategiesform.h"
#include "quorrouteform.h"
#include "autosvcform.h"
#include "sideexitsform.h"
