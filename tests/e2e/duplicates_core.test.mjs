// The Duplicates flows (tests/flows/duplicates.flow.mjs) in Chromium, the real core behind the page.
import { runFlows } from '../flows/chromium.mjs';
import flows from '../flows/duplicates.flow.mjs';

runFlows(flows);
