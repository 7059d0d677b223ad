// The Watch flows (tests/flows/watch.flow.mjs) in WebKitGTK, inside the real program.
import { runFlows } from '../flows/webkit.mjs';
import flows from '../flows/watch.flow.mjs';

runFlows(flows);
