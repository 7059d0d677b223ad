// The Audit flows (tests/flows/audit.flow.mjs) in Chromium, the real core behind the page.
import { runFlows } from '../flows/chromium.mjs';
import flows from '../flows/audit.flow.mjs';

runFlows(flows);
