#pragma once
// A developer component that drives the database client by hand and logs what comes back: the
// raw answer, "Count: N" and one line per record. Bind Localization and QRContent to controls.

#include <memory>
#include <string>

#include "app/data/MongoDBClient.h"
#include "engine/core/Component.h"

class MongoTester : public eng::Behaviour {
public:
    std::unique_ptr<MongoDBClient> client;
    std::string url;
    std::string filter_language;
    std::string filter_qr_type;

    void Localization();
    void QRContent();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override;

private:
    bool Ready() const;
};
