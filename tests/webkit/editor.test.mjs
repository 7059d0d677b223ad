// The standard editor's flows (tests/flows/editor.flow.mjs) in WebKitGTK, inside the real program.
import { runFlows } from '../flows/webkit.mjs';
import flows from '../flows/editor.flow.mjs';

runFlows(flows);
