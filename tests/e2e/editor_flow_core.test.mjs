// The standard editor's flows (tests/flows/editor.flow.mjs) in Chromium, the real core behind the page.
import { runFlows } from '../flows/chromium.mjs';
import flows from '../flows/editor.flow.mjs';

runFlows(flows);
