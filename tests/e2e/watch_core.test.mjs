// The Watch flows (tests/flows/watch.flow.mjs) in Chromium, the real core behind the page.
import { runFlows } from '../flows/chromium.mjs';
import flows from '../flows/watch.flow.mjs';

runFlows(flows);
