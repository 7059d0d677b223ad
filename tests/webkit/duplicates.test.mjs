// The Duplicates flows (tests/flows/duplicates.flow.mjs) in WebKitGTK, inside the real program.
import { runFlows } from '../flows/webkit.mjs';
import flows from '../flows/duplicates.flow.mjs';

runFlows(flows);
