// The References flows (tests/flows/references.flow.mjs) in WebKitGTK, inside the real program.
import { runFlows } from '../flows/webkit.mjs';
import flows from '../flows/references.flow.mjs';

runFlows(flows);
