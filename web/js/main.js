// The page around the machine, in parts: each module owns one concern and
// sets up its own controls when it is loaded. This one loads them all, lays
// the page out and then loads the program, whose hooks they have set.

import { load } from "./machine.js";
import { layout } from "./screen.js";
import "./access.js";
import "./input.js";
import "./panel.js";
import "./pictures.js";
import "./resume.js";
import "./sessions.js";
import "./settings.js";
import "./sharing.js";
import "./sound.js";
import "./drop.js";
import "./offline.js";

layout();
load();
