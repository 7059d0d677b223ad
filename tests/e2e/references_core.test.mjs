// The References flows (tests/flows/references.flow.mjs) in Chromium, the real core behind the page.
import { runFlows } from '../flows/chromium.mjs';
import flows from '../flows/references.flow.mjs';

runFlows(flows);
