// The run options every run carries: budget, thinking level and fast mode.
export { capFromText, runBudget } from "./runBudget";
export { thinkingLevel, thinkingLevels, type ThinkingLevel } from "./thinkingLevel";
export { fastMode } from "./fastMode";
export { RunBudgetSection } from "./RunBudgetSection";
export { FastModeSection } from "./FastModeSection";
export { ThinkingSelect } from "./ThinkingSelect";
