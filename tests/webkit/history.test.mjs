// The History flows (tests/flows/history.flow.mjs) in WebKitGTK, inside the real program.
import { runFlows } from '../flows/webkit.mjs';
import flows from '../flows/history.flow.mjs';

runFlows(flows);
