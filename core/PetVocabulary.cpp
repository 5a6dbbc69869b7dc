// The vocabulary is header-only; this unit checks that the headers stand on their own.
#include "AutomaticPetAction.h"
#include "AutomaticRunDirectionMode.h"
#include "ClockCallback.h"
#include "ExpressivePetAction.h"
#include "PetEvent.h"
#include "PetMovementDirection.h"
#include "PetState.h"
#include "ReminderKind.h"
