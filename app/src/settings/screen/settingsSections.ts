// The settings sections by key, grouped as the navigation shows them. Other screens open a
// section by its key.
import type { ComponentType } from "react";
import { isDesktopApp } from "../../agent";
import { AiSection } from "../ai";
import { CloudAgentsSection } from "../cloud/CloudAgentsSection";
import { ComponentsSection } from "../components";
import { ProjectsFolderSection, TelemetrySection, UpdatesSection } from "../general";
import { MemorySection } from "../memory";
import { NativeEnginesSection } from "../native-engines";
import { PluginsSection } from "../plugins";
import { AgentPurchasesSection } from "../purchases";
import { AgentSpendingSection } from "../spending";
import { FastModeSection, RunBudgetSection } from "../run-options";
import { ConnectedServicesSection } from "../services";
import { SystemOneSection } from "../system-one";
import { TeamSection } from "../team";
import { UsageSection } from "../usage";
import { VoiceSection } from "../voice";
import { AccountWithProfileSection, PublishedAppsSection } from "./lentSections";

export interface SettingsItem {
  key: string;
  label: string;
  Section: ComponentType;
  when?: () => boolean;
}

export interface SettingsGroup {
  title: string;
  items: SettingsItem[];
}

export const settingsSections: SettingsGroup[] = [
  {
    title: "Account",
    items: [
      { key: "account", label: "Quillmoor account", Section: AccountWithProfileSection },
      { key: "team", label: "Team", Section: TeamSection },
      { key: "apps", label: "Published apps", Section: PublishedAppsSection },
    ],
  },
  {
    title: "Agent",
    items: [
      { key: "ai", label: "AI for the agent", Section: AiSection },
      { key: "system-one", label: "System One", Section: SystemOneSection },
      { key: "fast", label: "Fast mode", Section: FastModeSection },
      { key: "budget", label: "Run budget", Section: RunBudgetSection },
      { key: "spending", label: "Agent spending", Section: AgentSpendingSection },
      { key: "purchases", label: "Agent purchases", Section: AgentPurchasesSection },
      { key: "voice", label: "Voice", Section: VoiceSection },
      { key: "memory", label: "Memory", Section: MemorySection },
    ],
  },
  {
    title: "Workspace",
    items: [
      { key: "projects", label: "Projects folder", Section: ProjectsFolderSection },
      { key: "components", label: "Components", Section: ComponentsSection },
      { key: "engines", label: "Native engines", Section: NativeEnginesSection },
      { key: "services", label: "Connected services", Section: ConnectedServicesSection },
      { key: "plugins", label: "Plugins and skills", Section: PluginsSection },
      { key: "cloud", label: "Cloud Agents", Section: CloudAgentsSection },
    ],
  },
  {
    title: "App",
    items: [
      { key: "updates", label: "Updates", Section: UpdatesSection, when: isDesktopApp },
      { key: "usage", label: "Usage", Section: UsageSection },
      { key: "telemetry", label: "Help improve Quillmoor", Section: TelemetrySection },
    ],
  },
];

export const visibleItems = (group: SettingsGroup): SettingsItem[] =>
  group.items.filter((item) => item.when === undefined || item.when());

/** The item the search names, else the first visible one. */
export function chosenItem(section: string | undefined): SettingsItem {
  const visible = settingsSections.flatMap(visibleItems);
  return visible.find((item) => item.key === (section ?? "account")) ?? visible[0];
}
