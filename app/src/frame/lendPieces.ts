// Lends the project page and the settings the frame's pieces they draw (see workspace/lentPieces
// and settings/screen/publishedAppsSlot).
import { lendPublishedApps } from "../settings/screen/publishedAppsSlot";
import { lendToWorkspace } from "../workspace/lentPieces";
import { FeedbackButton } from "./feedback/FeedbackDialog";
import { PublishMenu } from "./publish/PublishMenu";
import { PublishedApps } from "./published/PublishedApps";
import { SurveyButton } from "./welcome/WelcomeSurvey";

lendToWorkspace({ PublishMenu, FeedbackButton, SurveyButton });
lendPublishedApps(PublishedApps);
