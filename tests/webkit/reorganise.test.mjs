// The Reorganize flows (tests/flows/reorganise.flow.mjs) in WebKitGTK, inside the real program.
import { runFlows } from '../flows/webkit.mjs';
import flows from '../flows/reorganise.flow.mjs';

runFlows(flows);
