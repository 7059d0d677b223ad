// The 100,000-file flow (tests/flows/scale.flow.mjs) in Chromium, the real core behind the page.
import { runFlows } from '../flows/chromium.mjs';
import flows from '../flows/scale.flow.mjs';

runFlows(flows);
