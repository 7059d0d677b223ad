// The Audit flows (tests/flows/audit.flow.mjs) in WebKitGTK, inside the real program.
import { runFlows } from '../flows/webkit.mjs';
import flows from '../flows/audit.flow.mjs';

runFlows(flows);
