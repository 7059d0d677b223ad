// The History flows (tests/flows/history.flow.mjs) in Chromium, the real core behind the page.
import { runFlows } from '../flows/chromium.mjs';
import flows from '../flows/history.flow.mjs';

runFlows(flows);
