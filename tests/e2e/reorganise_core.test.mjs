// The Reorganize flows (tests/flows/reorganise.flow.mjs) in Chromium, the real core behind the page.
import { runFlows } from '../flows/chromium.mjs';
import flows from '../flows/reorganise.flow.mjs';

runFlows(flows);
